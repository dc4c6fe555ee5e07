// key-codes.cpp -- a program for the page's tests: prints the code of every key it reads until q.
//
// Built as a page of its own with the recipe for one's own programs: ./web.sh build web/tests/key-codes.cpp
#include "pc.h"

static int KeyCodes() {
  for (int code = getch(); code != 'q'; code = getch()) pc::printf("%d ", code);
  pc::printf("\n");
  return 0;
}

int main(int argc, char** argv) { return pc::run(argc, argv, KeyCodes); }
