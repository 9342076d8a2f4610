#pragma once
// Everything of the common library's basics.

#include <QRLCommon/QRLDebugSettings.h>
#include <QRLCommon/QRLError.h>
#include <QRLCommon/QRLFile.h>
#include <QRLCommon/QRLIP.h>
#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLCommon/QRLLock.h>
#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLCommon/QRLTSS.h>
