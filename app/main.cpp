/*
 * Program entry point; it returns RunPellora's exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return RunPellora(argc, argv); }
