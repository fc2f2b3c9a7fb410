// The telnet protocol of a caller's line as pure byte work, no I/O: the
// commands and subnegotiations taken out of what the caller sends (also when
// they are cut at any byte between two reads), the answers the door owes to
// the caller's negotiation, the window size and the terminal type the caller
// reports, and the 255 doubled in what the door sends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dudazir {

namespace Telnet {
inline constexpr std::uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTerminalType = 24, kNaws = 31;
inline constexpr std::uint8_t kIs = 0, kSend = 1;  // TERMINAL-TYPE's subnegotiation
}  // namespace Telnet

class TelnetFilter {
 public:
  // What the door sends once when the line opens: it will echo and suppress
  // go-ahead, asks the caller to suppress go-ahead, offers and asks for the
  // 8-bit path both ways, and asks for the window size.
  static std::string_view Offer();

  // Takes one byte from the caller: the data byte it stands for, or -1 when
  // it belongs to a command or a subnegotiation.
  int Take(std::uint8_t b);

  // Answers owed to the caller; whoever sends them empties the string.
  std::string& Replies() { return replies_; }

  // The window the caller reported (NAWS); 0 while unknown.
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // Asks the caller for its terminal type (TERMINAL-TYPE): DO goes into the
  // answers now, and once the caller agrees the door asks for the first
  // name on its list. Only the first name is read.
  void AskTerminalType();
  // The name the caller sent (printable ASCII, at most 40 characters);
  // empty while none came.
  const std::string& TerminalType() const { return terminalType_; }
  // Nothing more is coming: the name came, the caller refused, or it was never asked.
  bool TerminalTypeSettled() const { return typeState_ != TypeState::kAsked && typeState_ != TypeState::kRequested; }

  // Forgets a command cut short (the rest of it was purged with the input);
  // what was agreed stays.
  void Resync() { state_ = State::kData; }

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  enum class TypeState { kNotAsked, kAsked, kRequested, kKnown, kRefused };
  // One side of an option: on (the door does it after WILL and the caller's
  // DO, or the caller does after DO and WILL), and whether it was refused.
  struct Side {
    bool on = false, refused = false;
  };
  struct Option {
    Side mine, theirs;
  };
  void Request(Side& side, bool wanted, std::uint8_t agree, std::uint8_t refuse, std::uint8_t option);
  void Withdraw(Side& side, std::uint8_t refuse, std::uint8_t option);
  void Negotiate(std::uint8_t verb, std::uint8_t option);
  void EndSubnegotiation();
  void Reply(std::uint8_t verb, std::uint8_t option);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::string sub_;  // the subnegotiation being read, kept short
  std::string replies_;
  Option options_[256];
  int columns_ = 0, rows_ = 0;
  TypeState typeState_ = TypeState::kNotAsked;
  std::string terminalType_;
};

// Whether the door asked for an option on its own side (WILL) or the caller's (DO).
bool TelnetOffersMine(std::uint8_t option);
bool TelnetAsksTheirs(std::uint8_t option);

// Appends bytes as telnet data: every 255 doubled.
void AppendTelnetData(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace dudazir
