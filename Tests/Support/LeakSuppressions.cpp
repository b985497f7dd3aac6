// Linked into every test program: x265, behind libheif's HEIC encoder, and
// fontconfig, reading its configuration, keep a few small blocks for good,
// which the leak checker would report at exit.
#ifdef VINTOR_SANITIZED
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\nleak:libfontconfig.so\n"; }
#endif
