// Stands in for the program that the system starts for a link: it writes the
// link it was given to the file named by TOVELA_LINK_TARGET_OUT.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* out = std::getenv("TOVELA_LINK_TARGET_OUT");
  if (out == nullptr || argc < 2) return 2;
  std::FILE* file = std::fopen(out, "wb");
  if (file == nullptr) return 3;
  std::fputs(argv[1], file);
  std::fclose(file);
  return 0;
}
