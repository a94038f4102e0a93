// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// Numbers of the TIFF format the page engine reads and writes itself.
namespace pagora::tiff {

enum Tag : uint16_t {
    NewSubfileType = 254,
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    Photometric = 262,
    FillOrder = 266,
    DocumentName = 269,
    ImageDescription = 270,
    Make = 271,
    Model = 272,
    StripOffsets = 273,
    Orientation = 274,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    XResolution = 282,
    YResolution = 283,
    PlanarConfig = 284,
    PageName = 285,
    FreeOffsets = 288,
    FreeByteCounts = 289,
    T4Options = 292,
    T6Options = 293,
    ResolutionUnit = 296,
    PageNumber = 297,
    Software = 305,
    DateTime = 306,
    Artist = 315,
    HostComputer = 316,
    Predictor = 317,
    ColorMap = 320,
    TileWidth = 322,
    TileLength = 323,
    TileOffsets = 324,
    TileByteCounts = 325,
    SubIFDs = 330,
    ExtraSamples = 338,
    SampleFormat = 339,
    JPEGTables = 347,
    JPEGProc = 512,
    JPEGInterchangeFormat = 513,
    JPEGInterchangeFormatLength = 514,
    JPEGQTables = 519,
    JPEGDCTables = 520,
    JPEGACTables = 521,
    YCbCrSubSampling = 530,
    Copyright = 33432,
    ExifIFD = 34665,
    GPSIFD = 34853,
    InteroperabilityIFD = 40965,
    // Pagora's own per-page tag: the page's annotations (an opaque byte block,
    // type UNDEFINED). In the range the TIFF format leaves to closed systems.
    PagoraAnnotations = 65110,
};

enum Type : uint16_t {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    SByte = 6,
    Undefined = 7,
    SShort = 8,
    SLong = 9,
    SRational = 10,
    Float = 11,
    Double = 12,
    Ifd = 13,
    Long8 = 16,
    SLong8 = 17,
    Ifd8 = 18,
};

enum CompressionScheme : uint16_t {
    NoCompression = 1,
    CcittRle = 2,
    CcittG3 = 3,
    CcittG4 = 4,
    Lzw = 5,
    OldJpeg = 6,
    Jpeg = 7,
    AdobeDeflate = 8,
    PackBits = 32773,
    Deflate = 32946,
};

enum PhotometricInterpretation : uint16_t {
    MinIsWhite = 0,
    MinIsBlack = 1,
    Rgb = 2,
    Palette = 3,
    TransparencyMask = 4,
    Separated = 5,
    YCbCr = 6,
};

// Bytes of one value of a field type; 0 for a type this engine does not know.
inline int typeSize(uint16_t type) {
    switch (type) {
        case Byte:
        case Ascii:
        case SByte:
        case Undefined:
            return 1;
        case Short:
        case SShort:
            return 2;
        case Long:
        case SLong:
        case Float:
        case Ifd:
            return 4;
        case Rational:
        case SRational:
        case Double:
        case Long8:
        case SLong8:
        case Ifd8:
            return 8;
        default:
            return 0;
    }
}

// Size of the unit that changes with the byte order (a rational is two longs).
inline int typeSwapUnit(uint16_t type) {
    return (type == Rational || type == SRational) ? 4 : typeSize(type);
}

}  // namespace pagora::tiff
