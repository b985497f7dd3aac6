#include "VintorPicture/Shared/App/ActionError.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"

#include <new>

namespace vintor {

std::string friendly(const std::exception_ptr& error, const std::string& otherwise) {
    if (!error) return otherwise;
    try {
        std::rethrow_exception(error);
    } catch (const ActionError& e) {
        return e.message();
    } catch (const ImageFileError& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "There is not enough memory.";
    } catch (const std::exception& e) {
        // An error without a sentence of its own gets the plain one.
        const std::string own = e.what();
        return own.empty() ? otherwise : own;
    } catch (...) {
        return otherwise;
    }
}

} // namespace vintor
