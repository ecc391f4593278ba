// The runner's entry: command line, restart loop, start-up and shutdown.
#pragma once

int Zanther_Main(int argc, char** argv);
