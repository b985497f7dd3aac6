// Stand-in until the later checks are written: it only closes the window.

#include "VintorPicture/SelfTest/Audit164Check.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"

namespace vintor::SelfTest {

void audit164Later(QtCheckDriver& driver, const CheckWindow& window) { driver.close(window); }

} // namespace vintor::SelfTest
