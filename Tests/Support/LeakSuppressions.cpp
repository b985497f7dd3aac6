// Linked into every test program: x265, behind libheif's HEIC encoder, keeps a
// few small blocks for good, which the leak checker would report at exit.
#ifdef VINTOR_SANITIZED
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }
#endif
