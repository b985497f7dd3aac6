/*
 * Makes the shared token on first use, thread-safely, and hands it out.
 */
#include "VintorEngine/Core/Cancel.hpp"

namespace vintor {

const std::shared_ptr<CancelToken>& CancelToken::none() {
    static const std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>();
    return token;
}

} // namespace vintor
