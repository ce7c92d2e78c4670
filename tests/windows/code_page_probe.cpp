// Prints the ANSI code page that Windows (or wine) gives this process.
#include <windows.h>

#include <cstdio>

int main() {
    std::printf("%u\n", ::GetACP());
    return 0;
}
