#pragma once

// What the recovery checks share: pictures shown in windows of their own as
// File > New makes them, closed again unchanged; the recovery copies written
// and brought back; the undo budget in force.

#include <cstdint>
#include <memory>
#include <string>

namespace vintor {
class Document;
class PictureDocument;
class RasterLayer;
} // namespace vintor

namespace vintor::SelfTest::RecoveryParts {

// Waits at most the seconds for a recovery copy being written.
void waitForCopy(double seconds);
// A picture shown in a window of its own, as File > New makes it.
PictureDocument* showPicture(std::shared_ptr<Document> picture, const std::string& name = {});
// Closed without asking, its changes dropped; nothing for none.
void closeClean(PictureDocument* document);
// The newest open picture; null for none.
PictureDocument* lastDocument();
// Brings back every copy left, as the Bring Back answer does.
void bringBackAll();
// The undo memory budget in force: the one given, else a quarter of this computer's.
int64_t budgetInForce();

} // namespace vintor::SelfTest::RecoveryParts
