// The material textures of the scene: the file each material names and the
// format the texture generator writes it in. The formats cover every kind of
// image the demo's decoders read. The build takes the names of the files to
// pack from make_textures.txt: a texture added here is added there too.
#pragma once

enum class TextureFormat {
  PngTruecolour,
  PngPalette,  // with tRNS
  PngGrey,
  Jpeg420,
  Jpeg444,
  JpegGrey,
  Jpeg420Restart,  // 4:2:0 with restart markers
};

struct MaterialTexture {
  const char* material;  // material name in the scene
  const char* file;      // archive entry the material's texture map names
  TextureFormat format;
};

constexpr MaterialTexture kMaterialTextures[] = {
    {"Kafle", "kafle.png", TextureFormat::PngTruecolour},
    {"Szklo", "szklo.png", TextureFormat::PngPalette},
    {"Beton", "beton.png", TextureFormat::PngGrey},
    {"Metal", "metal.jpg", TextureFormat::Jpeg420},
    {"Drewno", "drewno.jpg", TextureFormat::Jpeg444},
    {"Marmur", "marmur.jpg", TextureFormat::JpegGrey},
    {"Neon", "neon.jpg", TextureFormat::Jpeg420Restart},
    {"Niebo", "niebo.jpg", TextureFormat::Jpeg420},
};
