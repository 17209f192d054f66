#include <cstdio>

int main() {
  std::fputs("mail: the window is not built yet; run `make test` to exercise what exists.\n", stderr);
  return 1;
}
