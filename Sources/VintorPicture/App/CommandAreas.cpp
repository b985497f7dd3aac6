// The list of every area's command records: the application's own and the
// window's, so it sits above both.

#include "VintorPicture/App/AppCommands.hpp"
#include "VintorPicture/Window/Commands.hpp"

namespace vintor {

namespace Commands {

const CommandRegistry& registry() {
    static const CommandRegistry commands = [] {
        CommandRegistry r;
        addAppCommands(r);
        addFileCommands(r);
        addEditCommands(r);
        addViewCommands(r);
        addWindowCommands(r);
        addWorkspaceCommands(r);
        addLayerCommands(r);
        addLayerTreeCommands(r);
        addSelectCommands(r);
        addChannelCommands(r);
        addFillCommands(r);
        addLayerMenuCommands(r);
        addLibraryCommands(r);
        addArtboardCommands(r);
        addImageCommands(r);
        addLinkMaskCommands(r);
        addAdjustCommands(r);
        addFilterCommands(r);
        addLiquifyCommands(r);
        addSmartConvertCommands(r);
        addStyleCommands(r);
        addWarpCommands(r);
        return r;
    }();
    return commands;
}

} // namespace Commands

} // namespace vintor
