// The formatted output behind EmitFormat (and the C face's printf-like call):
// the values in their forms, and the sink that sends them.
#pragma once

#include <string>
#include <string_view>

#include <dudazir/format.h>
#include <dudazir/short_string.h>

namespace dudazir {

// The visible text of one argument in its form (padding included).
std::string FormatField(const FormatDetail::Arg& arg, const FormatDetail::FieldShape& shape);

// Gathers formatted output and sends it through EmitText in pieces small
// enough that the codes of the door's own text have room to expand. The
// door's text goes as it stands, codes and all; an argument's text is made
// inert first, so that no code can begin, end or stand inside it, and it
// never shares a piece with the door's codes before it, whose expansion
// could cut it. Flush
// sends what is left (it may end the program, as every output may).
class FormatSink {
 public:
  static constexpr std::size_t kPiece = 170;

  FormatSink() = default;
  FormatSink(const FormatSink&) = delete;
  FormatSink& operator=(const FormatSink&) = delete;

  void Text(std::string_view text);
  void Inert(std::string_view shown);
  void Field(const FormatDetail::Arg& arg, const FormatDetail::FieldShape& shape) { Inert(FormatField(arg, shape)); }
  void Flush();

 private:
  void Unit(std::string_view unit);
  ShortString buf_;
};

}  // namespace dudazir
