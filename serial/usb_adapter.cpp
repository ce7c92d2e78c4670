#include "serial/usb_adapter.h"

namespace korvane {

std::string AdapterName(const UsbAdapter& adapter) {
    std::string name = adapter.vendorId + ":" + adapter.productId;
    if (!adapter.product.empty()) name += " " + adapter.product;
    return name;
}

}  // namespace korvane
