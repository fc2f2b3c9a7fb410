// Writes the corpus of BBS art the mirror is compared on, one screen a
// file, to look at or to feed to another terminal:
//
//   make_bbs_art DIR [COUNT]     DIR/art001.ans ... (154 screens by default)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "art/bbs_art.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [COUNT]\n", argv[0]);
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 154;
  const auto screens = dudazir::bbs_art::Corpus(count);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/art%03zu.ans", i + 1);
    std::ofstream out(std::string(argv[1]) + name, std::ios::binary);
    out << screens[i];
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], argv[1], name);
      return 1;
    }
  }
  return 0;
}
