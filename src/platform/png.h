// PNG files of 8-bit RGBA images (screenshots and reference images), through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes rows from the top of the image down; false when the file cannot be written.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int32_t width, int32_t height);
// Reads any PNG as 8-bit RGBA rows from the top down; false when it cannot be read.
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int32_t* width, int32_t* height);
