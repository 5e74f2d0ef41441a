#include "ipc/RvProtocol.h"

namespace ravlo {
namespace ipc {

RvProtocol::~RvProtocol() {}
RvClientProtocol::~RvClientProtocol() {}
RvServerProtocol::~RvServerProtocol() {}

}  // namespace ipc
}  // namespace ravlo
