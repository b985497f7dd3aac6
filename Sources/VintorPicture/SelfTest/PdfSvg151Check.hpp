#pragma once

// The test PDF that the PDF checks share.

#include <string>

namespace vintor::SelfTest {

// A two-page PDF 1.4 file as text, the same 679 bytes on every call: a
// 200 x 100 point page filling (20, 20, 80, 60) with pure red, and a 144 x 72
// point page whose left square (0, 0, 72, 72) is pure blue; transparent
// elsewhere.
std::string testPdf151();

} // namespace vintor::SelfTest
