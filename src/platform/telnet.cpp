#include "platform/telnet.h"

#include <cstring>

namespace dudazir {

namespace {

using namespace Telnet;

// A subnegotiation longer than this is read to its end but not kept: the
// window size needs five bytes, a terminal type two and its name (of at
// most 40 characters, with room for bytes that are not kept).
constexpr std::size_t kTypeNameMax = 40;
constexpr std::size_t kSubKept = 64;

constexpr char kOffer[] = {
    static_cast<char>(kIac),  static_cast<char>(kWill), static_cast<char>(kEcho),   static_cast<char>(kIac),
    static_cast<char>(kWill), static_cast<char>(kSga),  static_cast<char>(kIac),    static_cast<char>(kDo),
    static_cast<char>(kSga),  static_cast<char>(kIac),  static_cast<char>(kWill),   static_cast<char>(kBinary),
    static_cast<char>(kIac),  static_cast<char>(kDo),   static_cast<char>(kBinary), static_cast<char>(kIac),
    static_cast<char>(kDo),   static_cast<char>(kNaws),
};

}  // namespace

bool TelnetOffersMine(std::uint8_t option) { return option == kEcho || option == kSga || option == kBinary; }
bool TelnetAsksTheirs(std::uint8_t option) { return option == kSga || option == kBinary || option == kNaws; }

std::string_view TelnetFilter::Offer() { return {kOffer, sizeof kOffer}; }

int TelnetFilter::Take(std::uint8_t b) {
  switch (state_) {
    case State::kData:
      if (b == kIac) {
        state_ = State::kIac;
        return -1;
      }
      return b;
    case State::kIac:
      if (b == kIac) {  // IAC IAC: one 255 of data
        state_ = State::kData;
        return kIac;
      }
      if (b >= kWill && b <= kDont) {
        verb_ = b;
        state_ = State::kOption;
        return -1;
      }
      if (b == kSb) {
        sub_.clear();
        state_ = State::kSub;
        return -1;
      }
      // Any other command (NOP, GA, AYT, BRK, a stray SE, or a byte that is
      // no command) is two bytes and is dropped.
      state_ = State::kData;
      return -1;
    case State::kOption:
      state_ = State::kData;
      Negotiate(verb_, b);
      return -1;
    case State::kSub:
      if (b == kIac) {
        state_ = State::kSubIac;
      } else if (sub_.size() < kSubKept) {
        sub_ += static_cast<char>(b);
      }
      return -1;
    case State::kSubIac:
      if (b == kIac) {  // a 255 inside the subnegotiation
        if (sub_.size() < kSubKept) sub_ += static_cast<char>(b);
        state_ = State::kSub;
        return -1;
      }
      EndSubnegotiation();
      if (b == kSe) {
        state_ = State::kData;
        return -1;
      }
      // A command inside an unfinished subnegotiation ends it: a caller who
      // never sends SE must not swallow every later key.
      state_ = State::kIac;
      return Take(b);
  }
  return -1;
}

void TelnetFilter::Reply(std::uint8_t verb, std::uint8_t option) {
  replies_ += static_cast<char>(kIac);
  replies_ += static_cast<char>(verb);
  replies_ += static_cast<char>(option);
}

// Every request is answered at most once per change, and an option the door
// does not know is refused once, never answered again: two programs that each
// answer the other's answer would otherwise talk for ever.
void TelnetFilter::Request(Side& side, bool wanted, std::uint8_t agree, std::uint8_t refuse, std::uint8_t option) {
  if (wanted) {
    if (!side.on && side.refused) Reply(agree, option);  // asked again after a refusal
    side.on = true;
    side.refused = false;
  } else if (!side.refused) {
    Reply(refuse, option);
    side.refused = true;
  }
}

void TelnetFilter::Withdraw(Side& side, std::uint8_t refuse, std::uint8_t option) {
  if (side.on) Reply(refuse, option);
  side.on = false;
  side.refused = true;
}

void TelnetFilter::Negotiate(std::uint8_t verb, std::uint8_t option) {
  Option& o = options_[option];
  const bool typeAsked = option == kTerminalType && typeState_ != TypeState::kNotAsked;
  switch (verb) {
    case kDo:
      Request(o.mine, TelnetOffersMine(option), kWill, kWont, option);
      break;  // the caller asks the door
    case kWill:
      Request(o.theirs, TelnetAsksTheirs(option) || typeAsked, kDo, kDont, option);
      if (typeAsked && typeState_ == TypeState::kAsked) {  // it agrees: the first name, please
        replies_ += static_cast<char>(kIac);
        replies_ += static_cast<char>(kSb);
        replies_ += static_cast<char>(kTerminalType);
        replies_ += static_cast<char>(kSend);
        replies_ += static_cast<char>(kIac);
        replies_ += static_cast<char>(kSe);
        typeState_ = TypeState::kRequested;
      }
      break;  // the caller offers
    case kDont:
      Withdraw(o.mine, kWont, option);
      break;
    case kWont:
      Withdraw(o.theirs, kDont, option);
      if (typeAsked && typeState_ != TypeState::kKnown) typeState_ = TypeState::kRefused;
      break;
  }
}

void TelnetFilter::AskTerminalType() {
  if (typeState_ != TypeState::kNotAsked) return;
  typeState_ = TypeState::kAsked;
  Reply(kDo, kTerminalType);
}

void TelnetFilter::EndSubnegotiation() {
  // NAWS: width and height, each two bytes, high byte first.
  if (sub_.size() == 5 && static_cast<std::uint8_t>(sub_[0]) == kNaws) {
    auto at = [this](std::size_t i) { return static_cast<std::uint8_t>(sub_[i]); };
    columns_ = at(1) * 256 + at(2);
    rows_ = at(3) * 256 + at(4);
  }
  // TERMINAL-TYPE IS name: the first answer to the door's SEND. The name is
  // the caller's text: only printable ASCII of it is kept.
  if (sub_.size() >= 2 && static_cast<std::uint8_t>(sub_[0]) == kTerminalType && sub_[1] == kIs &&
      typeState_ == TypeState::kRequested) {
    for (char c : std::string_view(sub_).substr(2))
      if (c > 0x20 && c < 0x7F && terminalType_.size() < kTypeNameMax) terminalType_ += c;
    typeState_ = TypeState::kKnown;
  }
  sub_.clear();
}

void AppendTelnetData(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* end = p + bytes.size();
  while (p < end) {
    const void* hit = std::memchr(p, kIac, static_cast<std::size_t>(end - p));
    const std::uint8_t* stop = hit ? static_cast<const std::uint8_t*>(hit) + 1 : end;
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
    if (hit) out += static_cast<char>(kIac);
    p = stop;
  }
}

}  // namespace dudazir
