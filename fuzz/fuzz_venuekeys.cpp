// The trusted venue keys an auditor gives the package check (a key, or a file of them): any bytes
// give keys of the signing kind's length or an error naming a line, never both; the keys read
// back, written one a line, give the same list. And a package's signature parts (manifest,
// signature, key file, cut at form feeds): a signature that holds names its key, of the right
// length.
#include "FuzzSupport.h"
#include "service/EvidenceSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const QList<QByteArray> keys = VenueKeysFromText(Bytes(data, size), &error);
    Require(keys.isEmpty() != error.isEmpty(), "keys or an error");
    QByteArray again;
    for (const QByteArray& k : keys) {
        Require(k.size() == 32, "a venue key is 32 bytes");
        again += k.toBase64() + '\n';
    }
    if (!keys.isEmpty()) Require(VenueKeysFromText(again, nullptr) == keys, "the keys read back");
    const QList<QByteArray> parts = Bytes(data, size).split('\f');
    const SignatureCheck signer = CheckEvidenceSignature(parts.value(0), parts.value(1), parts.value(2));
    Require(!signer.signedBy || (signer.ok && signer.key.size() == 32), "a signature that holds names its key");
    return 0;
}
