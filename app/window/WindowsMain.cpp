#include "faces/win32/Program.h"

int main() {
    return korvane::win32::RunWindowProgram();
}
