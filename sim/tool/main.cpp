#include <cstdio>

int main()
{
    std::fprintf(stderr, "selvor-sim: not built yet\n");
    return 1;
}
