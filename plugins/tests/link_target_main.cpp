// Stands in for the program that the system starts for a link: it writes the
// link it was given to the file named by TOVELA_LINK_TARGET_OUT. The file appears
// whole (written beside it, then renamed), so a reader never sees part of it.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("TOVELA_LINK_TARGET_OUT");
  if (out == nullptr || argc < 2) return 2;
  const std::string partial = std::string(out) + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return 3;
  std::fputs(argv[1], file);
  if (std::fclose(file) != 0 || std::rename(partial.c_str(), out) != 0) return 4;
  return 0;
}
