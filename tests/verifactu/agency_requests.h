// Requests for agency-standin and a reading of its answers, for the HTTPS
// client's tests on both platforms.
#ifndef TORVANE_TESTS_VERIFACTU_AGENCY_REQUESTS_H_
#define TORVANE_TESTS_VERIFACTU_AGENCY_REQUESTS_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_reading.h"

namespace torvane {

// The password of the client certificates make_standin_certificates.sh makes
// for the tests.
inline constexpr char kPassword[] = "prova";
// The default for both the header's NIF and every record's issuer, so a request built with
// defaults has records whose issuer matches the obligado. The NIF inside SistemaInformatico below
// is a separate literal and does not follow this constant.
inline constexpr char kIssuer[] = "89890001K";

// A request of one record per invoice number, of `issuer` (every record's)
// under `obligado` (the header's): an alta, or for "~NUMBER" an anulacion of
// NUMBER; "bad" as a number breaks the schema.
inline std::string StandInRequest(const std::vector<std::string>& numbers,
                                  const std::string& obligado = kIssuer,
                                  const std::string& issuer = kIssuer) {
  // The tail shared by both kinds of record, placed after each kind's own fields: a first-in-chain
  // Encadenamiento, the system's description, a fixed generation time and the hash type. Only the
  // Huella that follows it differs per record.
  const std::string chain_and_system =
      "<sf:Encadenamiento><sf:PrimerRegistro>S</sf:PrimerRegistro></sf:Encadenamiento>"
      "<sf:SistemaInformatico><sf:NombreRazon>Administracio</sf:NombreRazon>"
      "<sf:NIF>89890001K</sf:NIF><sf:NombreSistemaInformatico>TORVANE"
      "</sf:NombreSistemaInformatico><sf:IdSistemaInformatico>TV</sf:IdSistemaInformatico>"
      "<sf:Version>1.0</sf:Version><sf:NumeroInstalacion>1</sf:NumeroInstalacion>"
      "<sf:TipoUsoPosibleSoloVerifactu>S</sf:TipoUsoPosibleSoloVerifactu>"
      "<sf:TipoUsoPosibleMultiOT>S</sf:TipoUsoPosibleMultiOT>"
      "<sf:IndicadorMultiplesOT>S</sf:IndicadorMultiplesOT></sf:SistemaInformatico>"
      "<sf:FechaHoraHusoGenRegistro>2026-12-01T10:00:00+01:00</sf:FechaHoraHusoGenRegistro>"
      "<sf:TipoHuella>01</sf:TipoHuella>";
  std::string records;
  for (const std::string& number : numbers) {
    // An empty number reads the terminating '\0' here and so becomes an alta with an empty
    // NumSerieFactura. "~A-1" names A-1 with the same fixed issue date an alta uses, so {"A-1",
    // "~A-1"} in one request refers to the key of the alta just before it.
    if (number[0] == '~') {
      const std::string annulled = number.substr(1);
      records +=
          "<sum:RegistroFactura><sf:RegistroAnulacion><sf:IDVersion>1.0</sf:IDVersion>"
          "<sf:IDFactura><sf:IDEmisorFacturaAnulada>" +
          issuer + "</sf:IDEmisorFacturaAnulada><sf:NumSerieFacturaAnulada>" + annulled +
          "</sf:NumSerieFacturaAnulada><sf:FechaExpedicionFacturaAnulada>01-12-2026"
          "</sf:FechaExpedicionFacturaAnulada></sf:IDFactura>" +
          chain_and_system + "<sf:Huella>X" + annulled +
          "</sf:Huella></sf:RegistroAnulacion></sum:RegistroFactura>";
      continue;
    }
    // An alta with a base of 100.00 at 21.00%, a quota of 21.00 and a total of 121.00; its Huella
    // is "H" followed by the number, so distinct numbers give distinct Huella texts.
    records +=
        "<sum:RegistroFactura><sf:RegistroAlta><sf:IDVersion>1.0</sf:IDVersion><sf:IDFactura>"
        "<sf:IDEmisorFactura>" +
        issuer + "</sf:IDEmisorFactura><sf:NumSerieFactura>" + number +
        "</sf:NumSerieFactura><sf:FechaExpedicionFactura>01-12-2026</sf:FechaExpedicionFactura>"
        "</sf:IDFactura><sf:NombreRazonEmisor>Propietaria</sf:NombreRazonEmisor><sf:TipoFactura>" +
        std::string(number == "bad" ? "X9" : "F2") +
        "</sf:TipoFactura><sf:DescripcionOperacion>Arrendamiento</sf:DescripcionOperacion>"
        "<sf:FacturaSinIdentifDestinatarioArt61d>S</sf:FacturaSinIdentifDestinatarioArt61d>"
        "<sf:Desglose><sf:DetalleDesglose><sf:Impuesto>01</sf:Impuesto><sf:ClaveRegimen>01"
        "</sf:ClaveRegimen><sf:CalificacionOperacion>S1</sf:CalificacionOperacion>"
        "<sf:TipoImpositivo>21.00</sf:TipoImpositivo><sf:BaseImponibleOimporteNoSujeto>100.00"
        "</sf:BaseImponibleOimporteNoSujeto><sf:CuotaRepercutida>21.00</sf:CuotaRepercutida>"
        "</sf:DetalleDesglose></sf:Desglose><sf:CuotaTotal>21.00</sf:CuotaTotal><sf:ImporteTotal>"
        "121.00</sf:ImporteTotal>" +
        chain_and_system + "<sf:Huella>H" + number +
        "</sf:Huella></sf:RegistroAlta></sum:RegistroFactura>";
  }
  // Records follow the Cabecera in the order given; an empty `numbers` yields an envelope with the
  // header and no RegistroFactura.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:sum=\"https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/"
         "aplicaciones/es/aeat/tike/cont/ws/SuministroLR.xsd\" xmlns:sf=\"https://www2."
         "agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/"
         "cont/ws/SuministroInformacion.xsd\"><soapenv:Header/><soapenv:Body>"
         "<sum:RegFactuSistemaFacturacion><sum:Cabecera><sf:ObligadoEmision><sf:NombreRazon>"
         "Propietaria</sf:NombreRazon><sf:NIF>" +
         obligado + "</sf:NIF></sf:ObligadoEmision></sum:Cabecera>" + records +
         "</sum:RegFactuSistemaFacturacion></soapenv:Body></soapenv:Envelope>";
}

// What an answer says, read with the platform's XML reader: the text of
// each element by local name, in document order.
class AnswerFields : public XmlElementVisitor {
 public:
  // The reader's reason for a failure is discarded, so callers see only well_formed.
  explicit AnswerFields(const std::string& body) {
    std::string why;
    well_formed = ReadXmlElements(body, *this, &why);
  }
  void StartElement(std::string_view, std::string_view) override {}
  void EndElement(std::string_view local_name, std::string_view text) override {
    // Keyed by local name only, so elements with different prefixes share one entry: in an answer,
    // tikR:CodigoErrorRegistro and the tik:CodigoErrorRegistro inside RegistroDuplicado land in
    // the same list, in document order.
    fields[std::string(local_name)].emplace_back(text);
  }
  // The texts of `name` joined with ",".
  std::string operator[](const std::string& name) const {
    const auto found = fields.find(name);
    std::string joined;
    // An absent name gives an empty string, and so does a name present once with empty text; two
    // empty texts give ",". Texts "Correcto" and "Incorrecto" give "Correcto,Incorrecto".
    if (found == fields.end()) return joined;
    for (const std::string& text : found->second) joined += (joined.empty() ? "" : ",") + text;
    return joined;
  }
  bool well_formed = false;
  std::map<std::string, std::vector<std::string>> fields;
};

}  // namespace torvane

#endif  // TORVANE_TESTS_VERIFACTU_AGENCY_REQUESTS_H_
