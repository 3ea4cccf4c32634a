#pragma once
// The program's set of named file types, built once at start-up.
#include "platform/filetypes.h"

namespace FileTypes {

extern platform::FileType pAnytype;
extern platform::FileType pImageJpeg;
extern platform::FileType pImageGif;
extern platform::FileType pImagePng;
extern platform::FileType pSpecialFolder;
extern platform::FileType pImageTiff;
extern platform::FileType pCSS;

// Builds the seven types in order and registers each under its name.
void Init();

}  // namespace FileTypes
