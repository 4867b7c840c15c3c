// Answers of the training service: the class list (read by document order) and the registrant
// document.
#include "FuzzSupport.h"
#include "service/CloudImport.h"
#include "service/ServiceClient.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Bytes(data, size);
    if (const std::optional<QJsonArray> classes = ClassArrayOf(bytes))
        for (const ListedClass& c : ListClasses(*classes, QDate(2024, 6, 1)))
            Require(c.element >= 0 && c.element < classes->size(), "class element in the array");
    const RegistrantDoc doc = ParseRegistrantDoc(QString::fromUtf8(bytes));
    Require(doc.error.isEmpty() || doc.rows.isEmpty(), "no rows with an error");
    return 0;
}
