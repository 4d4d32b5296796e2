// The Pomaria program: a desktop window where there is a display, the headless demo otherwise.
#include <cstdio>

int main() {
    std::puts("Pomaria: nothing to show yet");
    return 0;
}
