#version 110
// Tone shading, vertex stage. The lighting is worked out per vertex, as two
// terms the fragment stage applies to the textured surface colour:
//   lightScale  multiplies the surface: the cool-to-warm tone of a light at
//               LightPosition (the viewer) plus the diffuse share of the
//               scene's lights (0 to 2 spot lights with soft cones, 3 omni);
//   lightAdd    is added on top: their highlights and a cool rim;
// and a third, haze: how far the evening air has taken the surface's colour
// toward the horizon's. Far surfaces at or below the horizon (the floor's
// far reaches, the sky dome's lower part) sink into it; the sky above and
// everything near stays clear. The world's up is the node's z axis in eye
// space, which holds for the floor, the columns and the dome: they do not
// turn, and only they are far away.
// Faces turned away from the viewer (wire lines, two-sided cages) are shaded
// on the side that faces it.

uniform vec3 LightPosition;
uniform float DiffuseWarm;
uniform float DiffuseCool;
uniform vec3 CoolColor;
uniform vec3 WarmColor;

varying vec3 lightScale;
varying vec3 lightAdd;
varying float rim;
varying float haze;

void main()
{
    vec4 position = gl_ModelViewMatrix * gl_Vertex;
    vec3 eyePosition = position.xyz / position.w;
    vec3 n = normalize(gl_NormalMatrix * gl_Normal);
    vec3 toViewer = normalize(-eyePosition);
    if (dot(n, toViewer) < 0.0)
        n = -n;

    vec3 toHead = normalize(LightPosition - eyePosition);
    float facing = dot(n, toHead) * 0.5 + 0.5;
    vec3 cool = CoolColor * vec3(0.75, 0.95, 1.45) * DiffuseCool;
    vec3 warm = (WarmColor + vec3(1.0, 0.9, 0.75)) * (1.0 + DiffuseWarm);
    vec3 scale = mix(cool, warm, facing * facing) * 0.6;
    vec3 add = vec3(0.0);

    for (int i = 0; i < 4; ++i) {
        vec3 l = normalize(gl_LightSource[i].position.xyz - eyePosition);
        float cone = 1.0;
        if (i < 3)
            cone = smoothstep(0.75, 0.95, dot(-l, normalize(gl_LightSource[i].spotDirection)));
        vec3 light = gl_LightSource[i].diffuse.rgb * cone;
        scale += light * max(dot(n, l), 0.0) * 0.6;
        add += light * pow(max(dot(n, normalize(l + toViewer)), 0.0), 32.0) * 0.3;
    }

    rim = pow(1.0 - max(dot(n, toViewer), 0.0), 3.0);
    lightScale = scale;
    lightAdd = add + rim * 0.25 * vec3(0.55, 0.7, 1.0);

    vec3 up = normalize((gl_ModelViewMatrix * vec4(0.0, 0.0, 1.0, 0.0)).xyz);
    float distance = length(eyePosition);
    float elevation = dot(eyePosition / max(distance, 0.001), up);
    haze = smoothstep(140.0, 390.0, distance) * (1.0 - smoothstep(0.0, 0.12, elevation));

    gl_FrontColor = gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
