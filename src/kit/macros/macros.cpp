#include "kit/macros/macros.h"

#include "kit/output/colour_codes.h"

ShortString ExpandMacros(std::string_view text) {
  ShortString out(text);
  if (out.size() <= 3) return out;
  TranslateColourCodes(out);
  std::size_t w = 0;
  for (std::size_t r = 0; r < out.size(); ++r)
    if (out[r] != '\x01') out[w++] = out[r];
  out.Truncate(w);
  return out;
}

ShortString ReplaceCode(std::string_view text, std::string_view, std::string_view) { return ShortString(text); }
ShortString AlignCentre(std::string_view text, int) { return ShortString(text); }
ShortString AlignRight(std::string_view text, int) { return ShortString(text); }
