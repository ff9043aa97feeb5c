// A program that keeps one block of its own to the end of the process, in
// the way named by its argument, so that the memory checker's run of the
// test programs is seen to count it as an error:
//   main         a block allocated from main, kept in a global
//   constructor  a block kept by a static constructor of a library of the
//                project's, which the loader starts before main
//   none         nothing kept: the run passes
#include <cstdio>
#include <cstdlib>
#include <cstring>

void* keptFromMain = nullptr;

extern "C" void* keptBlockOfLibrary();

int main(int argc, char** argv) {
    const char* way = argc > 1 ? argv[1] : "";
    if (std::strcmp(way, "main") == 0) {
        keptFromMain = std::malloc(48);
    } else if (std::strcmp(way, "constructor") != 0 && std::strcmp(way, "none") != 0) {
        std::fprintf(stderr, "kept_block: write main, constructor or none\n");
        return 2;
    }
    // The library's block lives in every run; "none" and "main" hand it back.
    if (std::strcmp(way, "constructor") != 0) {
        std::free(keptBlockOfLibrary());
    }
    return 0;
}
