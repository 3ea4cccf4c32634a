#include "shell/startup.h"

int main(int argc, char** argv) { return RunPellora(argc, argv); }
