#pragma once

// The context menu of the layers panel's rows. It is filled afresh each time
// it opens, after the clicked row's layer has been made active, so its
// commands act on the layer the user right-clicked.

#include <QObject>
#include <QPointer>

#include "VintorPicture/Shared/Commands/CommandIds.hpp"

#include <array>
#include <cstdint>
#include <string>

class QMenu;

namespace vintor {

class LayersPanel;

class LayerRowMenu : public QObject {
    Q_OBJECT
public:
    // A separator has no command.
    struct Entry {
        CommandId id{};
        // The row menu's own words for the command; null: its definition's title.
        const char* label = nullptr;
        std::string title() const;
    };
    static const std::array<Entry, 17> items;

    // The menu lives as long as the panel, which is its parent.
    explicit LayerRowMenu(LayersPanel* panel);
    ~LayerRowMenu() override;

    QPointer<LayersPanel> panel;
    QMenu* menu = nullptr;

    // Empties the menu and fills it again for a click on this row (none for a
    // click below the rows), each item enabled as the window's validation says.
    void menuNeedsUpdate(int64_t clickedRow);
};

} // namespace vintor
