// Verifies the enveloped signature of each signed invoice given with the npm
// package xadesjs, a verifier that digests the root element alone. Prints one
// line per invoice that does not verify; exits 1 when there is any.
//   node verify_with_xadesjs.mjs INVOICE.xml...   (xadesjs, @xmldom/xmldom and
//   xpath in a node_modules folder beside this file)
import { readFileSync } from 'fs';
import { DOMParser, XMLSerializer } from '@xmldom/xmldom';
import xpath from 'xpath';
import * as xadesjs from 'xadesjs';

xadesjs.setNodeDependencies({ DOMParser, XMLSerializer, xpath });
xadesjs.Application.setEngine('NodeJS', globalThis.crypto);
let failed = 0;
for (const path of process.argv.slice(2)) {
  try {
    const doc = xadesjs.Parse(readFileSync(path, 'utf8'));
    const signature =
        doc.getElementsByTagNameNS('http://www.w3.org/2000/09/xmldsig#', 'Signature')[0];
    if (!signature) throw new Error('no signature');
    const signed = new xadesjs.SignedXml(doc);
    signed.LoadXml(signature);
    if (!(await signed.Verify())) throw new Error('the signature does not verify');
  } catch (error) {
    console.log(`${path}: ${error.message}`);
    failed++;
  }
}
process.exit(failed ? 1 : 0);
