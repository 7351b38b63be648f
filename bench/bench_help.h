#pragma once
// --help for the benchmark programs: each prints what it measures and the
// arguments it takes. HelpOrUsageError() returns -1 to go on, else the exit
// code: 0 after --help, 2 after an argument the program does not take.
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace mt::bench {

inline int HelpOrUsageError(int argc, char** argv, const char* usage, std::initializer_list<const char*> options = {},
                            bool takesNumbers = false) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(usage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    bool known = takesNumbers && argv[i][0] >= '0' && argv[i][0] <= '9';
    for (const char* o : options) known = known || !std::strcmp(argv[i], o);
    if (!known && argv[i][0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n\n%s", argv[0], argv[i], usage);
      return 2;
    }
    if (!known && options.size() == 0 && !takesNumbers) {
      std::fprintf(stderr, "%s: takes no arguments (%s)\n\n%s", argv[0], argv[i], usage);
      return 2;
    }
  }
  return -1;
}

}  // namespace mt::bench
