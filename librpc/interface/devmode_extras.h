// What drivers keep in a device mode's private bytes, fonts and information contexts.
#pragma once

#include "librpc/interface/handles.h"

struct BookletLayout {
  uint32_t dwNupDirection;
  uint32_t dwNupBorderFlags;
  uint32_t dwBookletFlags;
};
NDR_ROWS(BookletLayout,
         number(M(dwNupDirection), spoolss_DM_NupDirection),
         number(M(dwNupBorderFlags), spoolss_DM_NupBorderFlags),
         number(M(dwBookletFlags), spoolss_DM_BookletFlags));

// ---- PostScript drivers. These are never encoded, and do not match real drivers byte for byte.

struct spoolss_PSDRVEXTRA351 {
  uint32_t dwSignature;
  uint32_t dwFlags;
  uint32_t wchEPSFile[12];
  uint16_t caSize;
  uint16_t caFlags;
  uint16_t caIlluminantIndex;
  uint16_t caRedGamma;
  uint16_t caGreenGamma;
  uint16_t caBlueGamma;
  uint16_t caReferenceBlack;
  uint16_t caReferenceWhite;
  uint16_t caContrast;
  uint16_t caBrightness;
  uint16_t caColorfulness;
  uint16_t caRedGreenTint;
};
NDR_STRUCT(spoolss_PSDRVEXTRA351,
           Private,
           number(M(dwSignature), spoolss_DM_Signature),
           number(M(dwFlags), spoolss_DMPS_Flags),
           numbers(M(wchEPSFile)),
           number(M(caSize)),
           number(M(caFlags)),
           number(M(caIlluminantIndex)),
           number(M(caRedGamma)),
           number(M(caGreenGamma)),
           number(M(caBlueGamma)),
           number(M(caReferenceBlack)),
           number(M(caReferenceWhite)),
           number(M(caContrast)),
           number(M(caBrightness)),
           number(M(caColorfulness)),
           number(M(caRedGreenTint)));

struct spoolss_PSDRVEXTRA400 {
  spoolss_PSDRVEXTRA351 head;
  uint16_t wChecksum;
  uint16_t wOptions;
  uint32_t aubOptions[8];
};
NDR_STRUCT(spoolss_PSDRVEXTRA400,
           Private,
           members_of(M(head)),
           number(M(wChecksum)),
           number(M(wOptions)),
           numbers(M(aubOptions)));

struct PostScriptSettings {
  uint32_t fxScrFreq;
  uint32_t fxScrAngle;
  uint32_t iDialect;
  uint32_t iTTDLFmt;
  uint32_t bReversePrint;
  uint32_t iLayout;
  uint32_t iPSLevel;
  uint32_t dwReserved2;
  uint16_t wOEMExtra;
  uint16_t wVer;
  uint32_t dwX;
  uint32_t dwY;
  uint32_t dwWidthOffset;
  uint32_t dwHeightOffset;
  uint32_t wFeedDirection;
  uint16_t wCutSheet;
  uint32_t dwReserved3[4];
  uint32_t dwChecksum32;
  uint32_t dwOptions;
  uint32_t aOptions[128];
};
NDR_ROWS(PostScriptSettings,
         number(M(fxScrFreq)),
         number(M(fxScrAngle)),
         number(M(iDialect), spoolss_DMPS_Dialect),
         number(M(iTTDLFmt), spoolss_DMPS_TTDLFmt),
         number(M(bReversePrint)),
         number(M(iLayout), spoolss_DM_Layout),
         number(M(iPSLevel), spoolss_DMPS_PSLevel),
         number(M(dwReserved2)),
         number(M(wOEMExtra)),
         number(M(wVer)),
         number(M(dwX)),
         number(M(dwY)),
         number(M(dwWidthOffset)),
         number(M(dwHeightOffset)),
         number(M(wFeedDirection), spoolss_DMPS_FeedDirection),
         number(M(wCutSheet)),
         numbers(M(dwReserved3)),
         number(M(dwChecksum32)),
         number(M(dwOptions)),
         numbers(M(aOptions)));

struct spoolss_PSDRVEXTRA500 {
  spoolss_PSDRVEXTRA351 head;
  uint16_t wReserved1;
  uint16_t wSize;
  PostScriptSettings settings;
};
NDR_STRUCT(spoolss_PSDRVEXTRA500,
           Private,
           members_of(M(head)),
           number(M(wReserved1)),
           number(M(wSize)),
           members_of(M(settings)));

struct spoolss_PSDRVEXTRA {
  spoolss_PSDRVEXTRA351 head;
  uint16_t wCoreJTExpSize;
  uint16_t wCoreFullSize;
  PostScriptSettings settings;
  BookletLayout booklet;
  uint32_t dwPadding;
};
NDR_STRUCT(spoolss_PSDRVEXTRA,
           Private,
           members_of(M(head)),
           number(M(wCoreJTExpSize)),
           number(M(wCoreFullSize)),
           members_of(M(settings)),
           members_of(M(booklet)),
           number(M(dwPadding)));

// The level of this union and of the next is the device mode's `driverversion`.
NDR_UNION(spoolss_DeviceModeExtraDataPostScript,
          Untagged,
          arm(0x350, holding<spoolss_PSDRVEXTRA351>("psdrvextra351")),
          arm(0x400, holding<spoolss_PSDRVEXTRA400>("psdrvextra400")),
          arm(0x501, holding<spoolss_PSDRVEXTRA500>("psdrvextra500")),
          arm(0x600, holding<spoolss_PSDRVEXTRA>("psdrvextra")),
          otherwise(blob(Arm<Blob>("psblob"))));

// ---- Universal drivers (product notes to MS-RPRN 2.2.2.1.2)

struct spoolss_UNIDRVEXTRA3_4 {
  uint16_t wReserved[56];
};
NDR_STRUCT(spoolss_UNIDRVEXTRA3_4, Private, numbers(M(wReserved)));

struct UniDriverSettings {
  uint16_t wOEMExtra;
  uint32_t dwChecksum32;
  uint32_t dwFlags;
  uint32_t bReversePrint;
  uint32_t iLayout;
  uint32_t iQuality;
  uint16_t wReserved[6];
  uint32_t dwOptions;
  uint32_t aOptions[128];
};
NDR_ROWS(UniDriverSettings,
         number(M(wOEMExtra)),
         number(M(dwChecksum32)),
         number(M(dwFlags), spoolss_DMUNI_Flags),
         number(M(bReversePrint)),
         number(M(iLayout), spoolss_DM_Layout),
         number(M(iQuality), spoolss_DMUNI_Quality),
         numbers(M(wReserved)),
         number(M(dwOptions)),
         numbers(M(aOptions)));

struct spoolss_UNIDRVEXTRA500 {
  uint32_t dwSignature;
  uint16_t wVer;
  uint16_t sPadding;
  uint16_t wSize;
  UniDriverSettings settings;
};
NDR_STRUCT(spoolss_UNIDRVEXTRA500,
           Private,
           number(M(dwSignature), spoolss_DM_Signature),
           number(M(wVer)),
           number(M(sPadding)),
           number(M(wSize)),
           members_of(M(settings)));

struct spoolss_UNIDRVEXTRA {
  uint32_t dwSignature;
  uint16_t wVer;
  uint16_t wCoreJTExpSize;
  uint16_t wCoreFullSize;
  UniDriverSettings settings;
  BookletLayout booklet;
};
NDR_STRUCT(spoolss_UNIDRVEXTRA,
           Public,
           number(M(dwSignature), spoolss_DM_Signature),
           number(M(wVer)),
           number(M(wCoreJTExpSize)),
           number(M(wCoreFullSize)),
           members_of(M(settings)),
           members_of(M(booklet)));

NDR_UNION(spoolss_DeviceModeExtraDataUniDriver,
          Untagged,
          arm(0x301, holding<spoolss_UNIDRVEXTRA3_4>("unidrvextra3_4")),
          arm(0x500, holding<spoolss_UNIDRVEXTRA500>("unidrvextra500")),
          arm(0x600, holding<spoolss_UNIDRVEXTRA>("unidrvextra")),
          otherwise(blob(Arm<Blob>("uniblob"))));

// ---- Job tickets and vendor blocks

struct spoolss_JTEXP {
  uint32_t dwSize;
  uint32_t dwSignature;
  uint32_t dwVersion;
  uint16_t wJTHdrSize;
  uint16_t wCoreMFOSize;
  Text ModelName;
  Strings FeatureOptionPairs;
};
NDR_STRUCT(spoolss_JTEXP,
           Private,
           number(M(dwSize)),
           number(M(dwSignature), spoolss_DM_Signature),
           number(M(dwVersion)),
           number(M(wJTHdrSize)),
           number(M(wCoreMFOSize)),
           text(M(ModelName), plain_utf16),
           strings(M(FeatureOptionPairs)));

struct spoolss_OEM_DMEXTRA {
  uint32_t dwSize;
  uint32_t dwSignature;
  uint32_t dwVersion;
  Blob Data;
};
NDR_STRUCT(spoolss_OEM_DMEXTRA,
           Private,
           number(M(dwSize)),
           number(M(dwSignature), spoolss_DM_Signature),
           number(M(dwVersion)),
           blob(M(Data)));

// ---- Fonts, as a server writes them into `pOut` (MS-RPRN 2.2.2.12)

struct UNIVERSAL_FONT_ID {
  uint32_t Checksum;
  uint32_t Index;
};
NDR_STRUCT(UNIVERSAL_FONT_ID, Private, number(M(Checksum)), number(M(Index)));

struct UNIVERSAL_FONT_ID_ctr {
  uint32_t count;
  List<UNIVERSAL_FONT_ID> fonts;
};
NDR_STRUCT(UNIVERSAL_FONT_ID_ctr,
           Public,
           number(M(count)),
           list(M(fonts), M(count)).with(NoConformance));

// ---- Operations

struct spoolss_CreatePrinterIC {
  policy_handle* in_handle;
  policy_handle* out_gdi_handle;
  spoolss_DevmodeContainer* in_devmode_ctr;
  WERROR result;
};
NDR_CALL(spoolss_CreatePrinterIC,
         40,
         record(M(in_handle)).ref(),
         record(M(out_gdi_handle)).ref(),
         record(M(in_devmode_ctr)).ref());

struct spoolss_PlayGDIScriptOnPrinterIC {
  policy_handle* in_gdi_handle;
  List<uint8_t> in_pIn;
  uint32_t in_cIn;
  List<uint8_t> out_pOut;
  uint32_t in_cOut;
  uint32_t in_ul;
  WERROR result;
};
NDR_CALL(spoolss_PlayGDIScriptOnPrinterIC,
         41,
         record(M(in_gdi_handle)).ref(),
         list(M(in_pIn), M(in_cIn)).ref(),
         number(M(in_cIn)),
         list(M(out_pOut), M(in_cOut)).ref(),
         number(M(in_cOut)),
         number(M(in_ul)));

struct spoolss_DeletePrinterIC {
  policy_handle* in_gdi_handle;
  policy_handle* out_gdi_handle;
  WERROR result;
};
NDR_CALL(spoolss_DeletePrinterIC,
         42,
         record(M(in_gdi_handle)).ref(),
         record(M(out_gdi_handle)).ref());
