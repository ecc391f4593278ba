// zanther: the runner's executable.
#include "host/entry.h"

int main(int argc, char** argv) { return Zanther_Main(argc, argv); }
