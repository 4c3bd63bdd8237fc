// Snapshots: a box alone, or every box of a patcher at its place, written as PNG.
#include "box_layer/box_data.h"
#include "box_layer/box_paint.h"

#include <algorithm>
#include <vector>

namespace vyr::box {

std::string snapshot_box(vyr_object* box, const std::string& path) {
    BoxData* data = box_data(box);
    if (!data) return "not a box";
    draw::Canvas canvas(image_pixels(data->rect.width), image_pixels(data->rect.height));
    if (canvas.ok()) paint_box(box, *data, box_view(box), canvas.cr(), {0, 0});
    return write_picture(canvas, path);
}

std::string snapshot_patcher(vyr_object* patcher, const std::string& path) {
    if (!patcher) return "no patcher";
    std::vector<vyr_object*> boxes;
    double right = 1, bottom = 1;
    for (vyr_object* o : patcher_boxes(patcher)) {
        BoxData* data = box_data(o);
        if (!data) continue; // objects without a box of their own show nothing here
        boxes.push_back(o);
        right = std::max(right, data->rect.x + data->rect.width);
        bottom = std::max(bottom, data->rect.y + data->rect.height);
    }
    draw::Canvas canvas(image_pixels(right), image_pixels(bottom));
    // The first box made is in front: paint from the newest back to it. A paint may free
    // other boxes, so each box is looked up again before it is painted.
    for (auto it = boxes.rbegin(); canvas.ok() && it != boxes.rend(); ++it) {
        const BoxData* data = box_data(*it);
        if (data) paint_box(*it, *data, box_view(*it), canvas.cr(), {data->rect.x, data->rect.y});
    }
    return write_picture(canvas, path);
}

} // namespace vyr::box
