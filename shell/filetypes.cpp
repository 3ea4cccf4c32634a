/*
 * Fills the seven global file-type records in a fixed order. Each record is reset, given its
 * Latin-1 name, extension list, type code and creator code, and then registered with the platform.
 */
#include "shell/filetypes.h"

namespace FileTypes {

platform::FileType pAnytype, pImageJpeg, pImageGif, pImagePng, pSpecialFolder, pImageTiff, pCSS;

namespace {
void Make(platform::FileType& global, const char* name, const char* extensions, const char* type,
          const char* creator) {
  // Resetting first means fields not set below take their default values, even when Init runs a
  // second time.
  global = platform::FileType{};
  global.name = QString::fromLatin1(name);
  global.extensions = QString::fromLatin1(extensions);
  global.macType = QString::fromLatin1(type);
  global.macCreator = QString::fromLatin1(creator);
  // Registration comes only after every field has been set.
  platform::RegisterFileType(global);
}
}  // namespace

void Init() {
  Make(pAnytype, "anytype", "*.*", "????", "????");
  Make(pImageJpeg, "image/jpeg", ".jfif;.jpe;.jpeg;.jpg", "JPEG", "prvw");
  Make(pImageGif, "image/gif", ".gif", "GIFf", "prvw");
  Make(pImagePng, "image/png", ".png", "PNGf", "prvw");
  Make(pSpecialFolder, "special/folder", "", "fold", "MACS");
  Make(pImageTiff, "image/tiff", ".jfx;.tif;.tiff", "TIFF", "????");
  Make(pCSS, "CSS", "*.css", "????", "????");
}

}  // namespace FileTypes
