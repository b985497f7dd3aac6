#pragma once

// The custom shapes area: the built-in shapes, the Shape tool drawing one
// plain and with Shift, the options bar's picker, Define Custom Shape from a
// traced selection and deleting that shape again. Closes its picture.

namespace vintor::SelfTest {

} // namespace vintor::SelfTest
