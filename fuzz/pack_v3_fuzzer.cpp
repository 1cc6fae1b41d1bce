// Compiles the body in pack_fuzzer.inc with the pack version set to 3.
#define VELORA_PACK_VERSION 3
#include "pack_fuzzer.inc"
