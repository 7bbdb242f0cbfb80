#include <cstdio>

// The program object and its start-up do not exist yet; say so plainly rather
// than pretend to be the instrument.
int main()
{
    std::puts ("Quelbrane Demo: the instrument is not built yet; only its foundation library exists.");
    return 0;
}
