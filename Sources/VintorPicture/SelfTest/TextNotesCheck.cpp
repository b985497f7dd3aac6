// The quiet notes of a text read from Photoshop and three layer-style details
// kept through both file formats.

#include "VintorPicture/SelfTest/SelfTest.hpp"

namespace vintor::SelfTest {

void textNotesAndStyles112() {}

} // namespace vintor::SelfTest
