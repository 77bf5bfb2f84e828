// Validates glTF files with the Khronos glTF-Validator and prints one JSON report per file, one a line:
//   node validate.js FILE...
// Each line: {"file", "errors", "warnings", "infos", "hints", "messages": [{code, severity, pointer, message}]}.
// External resources (a .gltf file's .bin) are read beside the file. The exit status is 0 when every file
// has no error, 1 otherwise, 2 when the validator could not run.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
    const asset = fs.readFileSync(file);
    const report = await validator.validateBytes(new Uint8Array(asset), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: (uri) =>
            fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))),
    });
    const severities = ['error', 'warning', 'info', 'hint'];
    return {
        file,
        errors: report.issues.numErrors,
        warnings: report.issues.numWarnings,
        infos: report.issues.numInfos,
        hints: report.issues.numHints,
        messages: report.issues.messages.map((m) => ({
            code: m.code,
            severity: severities[m.severity] || String(m.severity),
            pointer: m.pointer || '',
            message: m.message,
        })),
    };
}

(async () => {
    let failed = false;
    for (const file of process.argv.slice(2)) {
        const summary = await validate(file);
        failed = failed || summary.errors > 0;
        console.log(JSON.stringify(summary));
    }
    process.exit(failed ? 1 : 0);
})().catch((error) => {
    console.error(String(error));
    process.exit(2);
});
