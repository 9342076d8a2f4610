#pragma once
// Everything of the common library's basics.

#include <QRLCommon/QRLError.h>
#include <QRLCommon/QRLLock.h>
#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLCommon/QRLTSS.h>
#include <QRLCommon/QRLIP.h>
#include <QRLCommon/QRLFile.h>
#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLCommon/QRLDebugSettings.h>
