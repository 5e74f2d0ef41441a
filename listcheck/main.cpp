/*
 * Program entry: passes the command line unchanged to CheckVxlMain and exits with its result.
 */
#include "listcheck/checkvxl.h"

int main(int argc, char** argv) { return CheckVxlMain(argc, argv); }
