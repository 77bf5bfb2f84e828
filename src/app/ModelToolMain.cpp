// vorlan-model's entry point; the commands live in the tool library.
#include "Commands.h"

int main(int argc, char** argv) { return vorlan::tool::RunModelTool(argc, argv); }
