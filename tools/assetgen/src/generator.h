// Runs the whole generation: sheets, fonts, particle files, sounds, and the preview pictures.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "layout.h"
#include "sheet.h"

namespace assetgen {

struct GeneratorOptions {
    std::string layoutPath;
    std::string fontDir;     ///< folder holding the .ttf files the layout names
    std::string outDir;      ///< resource folder
    std::string previewDir;  ///< contact sheet and screen pictures; empty for none
};

/// The frames of every sheet after drawing and trimming, by sheet name.
using SheetSet = std::map<std::string, std::vector<SheetFrame>>;

/// Draws every picture of the layout and trims it into its sheet frame.
bool drawSheets(const Layout& layout, const std::string& fontDir, SheetSet& sheets,
                std::string& error);
/// Writes the contact sheet and one picture per screen into dir.
bool writePreviews(const Layout& layout, const SheetSet& sheets, const std::string& fontDir,
                   const std::string& dir, std::string& error);
/// Generates everything; returns false with a one-line reason on the first failure.
bool generate(const GeneratorOptions& opt, std::string& error);

}  // namespace assetgen
