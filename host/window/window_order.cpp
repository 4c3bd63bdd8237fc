// The open windows of a host in front-to-back order. The order is the host's, so it is kept
// with the host's top patcher and goes with it.
#include "window/window_data.h"

#include <algorithm>

namespace vyr::window {
namespace {

const char window_order_key = 0;

struct WindowOrder : Extension {
    std::vector<vyr_object*> windows; // front first
};

} // namespace

std::vector<vyr_object*>* window_order() {
    vyr_object* top = Host::current().top_patcher();
    if (!top) return nullptr;
    auto* order = static_cast<WindowOrder*>(object_extension(top, &window_order_key));
    if (!order) {
        auto made = std::make_unique<WindowOrder>();
        order = made.get();
        object_set_extension(top, &window_order_key, std::move(made));
    }
    return &order->windows;
}

void bring_to_front(vyr_object* patcher) {
    std::vector<vyr_object*>* order = window_order();
    if (!order) return;
    order->erase(std::remove(order->begin(), order->end(), patcher), order->end());
    order->insert(order->begin(), patcher);
}

void forget_window(vyr_object* patcher) {
    // While the host itself goes, there is no order left to keep.
    if (!Host::current().top_patcher()) return;
    std::vector<vyr_object*>* order = window_order();
    if (order) order->erase(std::remove(order->begin(), order->end(), patcher), order->end());
}

std::vector<vyr_object*> open_windows() {
    std::vector<vyr_object*>* order = window_order();
    return order ? *order : std::vector<vyr_object*>{};
}

vyr_object* front_window() {
    std::vector<vyr_object*>* order = window_order();
    return order && !order->empty() ? order->front() : nullptr;
}

} // namespace vyr::window
