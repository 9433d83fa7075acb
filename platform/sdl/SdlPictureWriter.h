#pragma once
// Pictures drawn off screen and saved as PNG.
#include <string>

#include "engine/Engine.h"
#include "platform/Services.h"

namespace platform {

// Draws through SDL's software renderer into a surface of the picture's own size.
class SdlPictureWriter : public PictureWriter {
public:
    SdlPictureWriter(engine::Engine& e, std::string assetDir) : engine_(e), assetDir_(std::move(assetDir)) {}
    bool savePNG(const engine::Obj& tree, int width, int height, const std::string& path) override;

private:
    engine::Engine& engine_;
    std::string assetDir_;
};

}  // namespace platform
